#include "KovraLoader.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* The record sizes as a C compiler sees them. */
_Static_assert(sizeof(KovraFrame) == 24, "KovraFrame");
_Static_assert(sizeof(KovraParameters) == 48, "KovraParameters");
_Static_assert(sizeof(KovraRoi) == 812, "KovraRoi");

static int KovraLoaderResolve(void* library, const char* name, void** slot, char* error, size_t errorSize)
{
    *slot = dlsym(library, name);
    if (*slot == NULL) {
        snprintf(error, errorSize, "%s not found", name);
        return -1;
    }
    return 0;
}

int KovraApiLoad(const char* path, KovraApi* api, char* error, size_t errorSize)
{
    memset(api, 0, sizeof(*api));
    api->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (api->library == NULL) {
        const char* reason = dlerror();
        snprintf(error, errorSize, "%s", reason ? reason : "dlopen failed");
        return -1;
    }
    /* POSIX guarantees that a function address survives the round trip through void*. */
    int rc = 0;
    rc |= KovraLoaderResolve(api->library, "Kovra_Analyze", (void**)&api->Analyze, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_Analyze2", (void**)&api->Analyze2, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_Close", (void**)&api->Close, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_Create", (void**)&api->Create, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_Delete", (void**)&api->Delete, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_Open", (void**)&api->Open, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_Reset", (void**)&api->Reset, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_SetParameters", (void**)&api->SetParameters, error, errorSize);
    rc |= KovraLoaderResolve(api->library, "Kovra_SetROI", (void**)&api->SetROI, error, errorSize);
    if (rc != 0) {
        KovraApiUnload(api);
        return -1;
    }
    return 0;
}

void KovraApiUnload(KovraApi* api)
{
    if (api->library != NULL) {
        dlclose(api->library);
    }
    memset(api, 0, sizeof(*api));
}

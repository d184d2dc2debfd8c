/* Loads libkovra.so at run time and resolves its nine functions, as an outside program does.
 * Plain C, so that the public header is also compiled and checked as C. */
#ifndef KOVRA_LOADER_H
#define KOVRA_LOADER_H

#include "kovra/Kovra.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KovraApi {
    void* library;
    PFN_Kovra_Analyze Analyze;
    PFN_Kovra_Analyze2 Analyze2;
    PFN_Kovra_Close Close;
    PFN_Kovra_Create Create;
    PFN_Kovra_Delete Delete;
    PFN_Kovra_Open Open;
    PFN_Kovra_Reset Reset;
    PFN_Kovra_SetParameters SetParameters;
    PFN_Kovra_SetROI SetROI;
} KovraApi;

/* 0 when the library loaded and all nine names resolved; otherwise -1 with the reason in `error`. */
int KovraApiLoad(const char* path, KovraApi* api, char* error, size_t errorSize);
void KovraApiUnload(KovraApi* api);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_LOADER_H */

#include "data/DataAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/MariaAdapter.h"
#include "data/SqliteAdapter.h"

#include <atomic>

namespace {

std::atomic<DataAdapterCreator> g_remoteDataAdapterCreator{nullptr};

}  // namespace

DataAdapterPtr CreateDataAdapter(std::string_view kind)
{
    if (kind.empty() || EqualsNoCase(kind, "mariadb")) {
        return std::make_unique<CMariaAdapter>();
    }
    if (EqualsNoCase(kind, "sqlite")) {
        return std::make_unique<CSqliteAdapter>();
    }
    if (EqualsNoCase(kind, "remotedb")) {
        if (DataAdapterCreator creator = g_remoteDataAdapterCreator.load()) {
            return creator();
        }
        WriteLogLevel(ZEM_LOG_SITE("CreateDataAdapter"), 1, "ERROR - The remote data adapter is not available.\r\n");
    }
    return nullptr;
}

void ReleaseDataAdapter(DataAdapterPtr& adapter)
{
    adapter.reset();
}

void SetRemoteDataAdapterCreator(DataAdapterCreator creator)
{
    g_remoteDataAdapterCreator.store(creator);
}

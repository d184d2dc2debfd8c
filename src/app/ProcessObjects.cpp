#include "app/ProcessObjects.h"

#include "audio/AudioDevices.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "core/ZemError.h"
#include "display/VideoDecoder.h"
#include "local/LocalLayout.h"
#include "management/NetDataAdapter.h"
#include "tables/RegisterTableEntities.h"
#include "ui/windows/WMManager.h"

#include <mutex>

void BuildProcessWideObjects()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CPathEnvironments::GetInstance();
        GetDefaultLogger();
        CZemError::GetInstance();
        CMultiLang::GetInstance();
        RegisterTableEntities();
        RegisterLocalEntities();
        RegisterRemoteDataAdapter();
        RegisterAudioDevices();
        CVideoDecoder::InitDecoders();
        CWMManagerEx::GetInstance();
    });
}

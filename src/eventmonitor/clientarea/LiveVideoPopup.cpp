#include "eventmonitor/clientarea/LiveVideoPopup.h"

#include <mutex>

namespace {

std::mutex g_makerLock;

LiveVideoPopupMaker& Maker()
{
    static LiveVideoPopupMaker maker;
    return maker;
}

}  // namespace

void SetLiveVideoPopupMaker(LiveVideoPopupMaker maker)
{
    std::lock_guard guard(g_makerLock);
    Maker() = std::move(maker);
}

std::unique_ptr<ILiveVideoPopup> MakeLiveVideoPopup(QWidget* parent)
{
    LiveVideoPopupMaker maker;
    {
        std::lock_guard guard(g_makerLock);
        maker = Maker();
    }
    return maker ? maker(parent) : nullptr;
}

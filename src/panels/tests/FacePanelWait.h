#pragma once
// The face panel's feature comes from the face library's thread: tests let the user-interface thread run until it
// came (or the panel's time limit passed).

#include "panels/FRSelectPanel.h"

#include <QDeadlineTimer>
#include <QTest>

namespace facepaneltest {

// False when the panel still waits after its own time limit and a margin.
inline bool WaitForFeature(CFRSelectPanel& panel)
{
    QDeadlineTimer deadline(panel.m_featureTimeLimitMs + 10000);
    while (panel.IsTakingFeature() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return !panel.IsTakingFeature();
}

}  // namespace facepaneltest

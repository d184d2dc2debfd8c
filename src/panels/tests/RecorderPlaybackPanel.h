#pragma once
// The playback panel on a shown window of its own (800 x 520), playing the recorder fixture's first hour from 60 s
// in for analytics device 100 (recorder 1): the panel that the recorder tests and the drag bench drive.

#include "panels/PBVideoPanel.h"
#include "recorder/tests/RecorderFixtureTime.h"

#include <QWidget>

struct RecorderPlaybackPanel {
    explicit RecorderPlaybackPanel(IDataStore* store) : panel(nullptr, store) {}

    // Makes and shows the panel and asks it to play the request; false when either fails.
    bool Open()
    {
        host.resize(800, 520);
        if (!panel.Create(&host, 40002)) {
            return false;
        }
        panel.setGeometry(0, 0, 800, 520);
        host.show();
        request.key = {1, 100};
        request.start = RecorderFixtureTime(0);
        request.end = RecorderFixtureTime(3600);
        request.eventTime = RecorderFixtureTime(60);
        return panel.OpenPlayback(request, true);
    }

    QWidget host;  // before the panel: the panel, its child, goes first
    CPBVideoPanel panel;
    PB_PLAY_PARM request;
};

#!/usr/bin/python3
# The live RTSP side of a recording server for the player tests: serves a raw H.264 file, looped, on the
# recorder's channel paths "<channel>/stream1" and "<channel>/stream2", without authentication.
#
#   recorder_live_server.py PORT FILE CHANNEL...
#
# FILE "live": a live encoder instead (see gst_rtsp_server.LIVE_H264), as a camera relays it.
#
# Prints "ready" once it listens.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gst_rtsp_server as base  # noqa: E402

from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    port, path = sys.argv[1], sys.argv[2]
    Gst.init(None)
    server = GstRtspServer.RTSPOnvifServer()
    server.set_address('127.0.0.1')
    server.set_service(port)
    launch = ('( multifilesrc location=%s loop=true ! h264parse config-interval=-1 name=loopparse ! '
              'rtph264pay name=pay0 pt=96 config-interval=-1 aggregate-mode=zero-latency )' % path)
    if path == 'live':
        launch = base.LIVE_H264
    for channel in sys.argv[3:]:
        for stream in (1, 2):
            server.get_mount_points().add_factory('/%s/stream%d' % (channel, stream), base.onvif_factory(launch))
    if server.attach(None) == 0:
        print('cannot listen on %s' % port, file=sys.stderr, flush=True)
        sys.exit(1)
    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()

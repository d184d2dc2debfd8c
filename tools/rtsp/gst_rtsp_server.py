#!/usr/bin/python3
# Test RTSP peer: GStreamer's RTSP server serving the stream files that scripts/services.sh made.
# Run with the system python (/usr/bin/python3): it needs the Debian GObject bindings.
#
#   gst_rtsp_server.py MEDIA_DIR OPEN_PORT BASIC_PORT DIGEST_PORT PLAIN_PORT
#   gst_rtsp_server.py --make-mjpeg422 FILE    writes a 2 s 4:2:2 MJPEG Matroska file and exits
#   gst_rtsp_server.py --demo N PORT FILE      serves the raw H.264 FILE, looped, as N test cameras
#                                               /cam1 ... /camN without authentication
#
# The user name and password of the protected servers come from ZEM_RTSP_USER and ZEM_RTSP_PASSWORD.
# OPEN_PORT: ONVIF server without authentication, every mount, RTSP over HTTP on the same port.
# BASIC_PORT / DIGEST_PORT: ONVIF servers whose mount /h264 asks Basic or Digest.
# PLAIN_PORT: a plain (non-ONVIF) server with /h264; it answers a back-channel Require with 551.
# /talk/NAME (open server): MJPEG video whose ONVIF back-channel (PCMU) records what it receives,
# as raw mu-law, into MEDIA_DIR/talk/NAME.ul.
# /live (open server): H.264 from a live source, as a camera's encoder gives it, with the back-channel.
# A live source cannot seek: a PLAY that asks the back-channel and a range ("npt=0.000-") gets 503, and
# the refused session stays broken; a new session whose PLAY names no range plays.
# Prints "ready" once every server listens.
import os
import sys
import threading

import gi

gi.require_version('Gst', '1.0')
gi.require_version('GstRtspServer', '1.0')
gi.require_version('GstRtsp', '1.0')
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

# The ONVIF media needs a back-channel pipeline with an element named depay_backchannel.
BACKCHANNEL = ('( capsfilter caps="application/x-rtp, media=audio, payload=0, clock-rate=8000, '
               'encoding-name=PCMU" name=depay_backchannel ! rtppcmudepay ! fakesink async=false )')


# The back-channel of /talk: what the client sends lands in a file named after the requested path.
TALK_BACKCHANNEL = ('( capsfilter caps="application/x-rtp, media=audio, payload=0, clock-rate=8000, '
                    'encoding-name=PCMU" name=depay_backchannel ! rtppcmudepay ! '
                    'filesink name=talksink buffer-mode=unbuffered async=false sync=false )')
# Not live: a live source refuses the range of the client's first PLAY (see LIVE_H264).
TALK_VIDEO = ('( videotestsrc pattern=ball ! '
              'video/x-raw,format=I420,width=320,height=240,framerate=10/1 ! jpegenc ! rtpjpegpay name=pay0 )')

# A camera's live encoder: 640x360 at 25 frames a second, a key frame every second.
LIVE_H264 = ('( videotestsrc is-live=true pattern=ball ! '
             'video/x-raw,format=I420,width=640,height=360,framerate=25/1 ! openh264enc gop-size=25 ! '
             'h264parse config-interval=-1 ! '
             'rtph264pay name=pay0 pt=96 config-interval=-1 aggregate-mode=zero-latency )')


def mounts(media):
    def mkv(name, parse, pay):
        return '( filesrc location=%s/%s ! matroskademux ! %s ! %s )' % (media, name, parse, pay)

    h264pay = 'rtph264pay name=pay0 pt=96 config-interval=-1 aggregate-mode=zero-latency'
    h264parse = 'h264parse config-interval=-1'
    return {
        '/h264': mkv('h264.mkv', h264parse, h264pay),
        '/h264slices': mkv('h264slices.mkv', h264parse, h264pay),
        '/h264tiny': mkv('h264tiny.mkv', h264parse, h264pay),
        '/h264big': mkv('h264big.mkv', h264parse, h264pay),
        '/h265': mkv('h265.mkv', 'h265parse config-interval=-1',
                     'rtph265pay name=pay0 pt=96 config-interval=-1'),
        '/mjpeg420': mkv('mjpeg420.mkv', 'jpegparse', 'rtpjpegpay name=pay0'),
        '/mjpeg422': mkv('mjpeg422.mkv', 'jpegparse', 'rtpjpegpay name=pay0'),
        '/mpeg4': mkv('mpeg4.mkv', 'mpeg4videoparse config-interval=-1',
                      'rtpmp4vpay name=pay0 pt=96 config-interval=1'),
        # Video and G.711 audio.
        '/av': ('( filesrc location=%s/h264.mkv ! matroskademux ! %s ! %s '
                'filesrc location=%s/tone.wav ! wavparse ! rtppcmupay name=pay1 )'
                % (media, h264parse, h264pay, media)),
        # 1080p25 for the receive benchmark, looped for as long as a client plays (see looped_pts).
        '/bench': ('( multifilesrc location=%s/bench.h264 loop=true ! %s name=loopparse ! %s )'
                   % (media, h264parse, h264pay)),
        '/live': LIVE_H264,
    }


def onvif_factory(launch, role=None, backchannel=BACKCHANNEL):
    factory = GstRtspServer.RTSPOnvifMediaFactory()
    factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia)
    factory.set_launch(launch)
    factory.set_backchannel_launch(backchannel)
    if role:
        allow_role(factory, role)
    factory.connect('media-configure', looped_pts)
    return factory


def looped_pts(factory, media):
    # A raw stream read in a loop gets decoding times from the parser but no presentation times,
    # and the payloader stamps packets by the latter. Without B-frames the two are equal.
    parse = media.get_element().get_by_name('loopparse')
    if parse is None:
        return

    def copy_dts(pad, info):
        buffer = info.get_buffer()
        if buffer.pts == Gst.CLOCK_TIME_NONE:
            buffer.pts = buffer.dts
        return Gst.PadProbeReturn.OK

    parse.get_static_pad('src').add_probe(Gst.PadProbeType.BUFFER, copy_dts)


def talk_factory(location):
    factory = onvif_factory(TALK_VIDEO, backchannel=TALK_BACKCHANNEL)

    def configure(factory, built):
        sink = built.get_element().get_by_name('talksink')
        if sink is not None:  # None when the client did not ask for the back-channel
            sink.set_property('location', location)

    factory.connect('media-configure', configure)
    return factory


def serve_talk_paths(server, media):
    # A DESCRIBE needs a mount of its exact path: each /talk/NAME gets its own, made on its first
    # DESCRIBE, so that parallel tests record into files of their own.
    folder = os.path.join(media, 'talk')
    os.makedirs(folder, exist_ok=True)
    mounted = set()
    lock = threading.Lock()

    def on_describe(client, context):
        path = context.uri.abspath
        name = path[len('/talk/'):] if path.startswith('/talk/') else ''
        if name and all(c.isalnum() or c in '-_' for c in name):
            with lock:
                if name not in mounted:
                    mounted.add(name)
                    server.get_mount_points().add_factory(
                        path, talk_factory(os.path.join(folder, name + '.ul')))
        return GstRtsp.RTSPStatusCode.OK

    def on_play(client, context):
        # GStreamer activates a stream set up while the session plays only now and then; pausing the
        # session before this PLAY makes the PLAY activate every stream, the new back-channel too.
        sessmedia = context.sessmedia
        if sessmedia is not None and context.uri.abspath.startswith('/talk/') and \
                sessmedia.get_rtsp_state() == GstRtsp.RTSPState.PLAYING:
            sessmedia.set_state(Gst.State.PAUSED)
            sessmedia.set_rtsp_state(GstRtsp.RTSPState.READY)
        return GstRtsp.RTSPStatusCode.OK

    def watch(server, client):
        client.connect('pre-describe-request', on_describe)
        client.connect('pre-play-request', on_play)

    server.connect('client-connected', watch)


def allow_role(factory, role):
    factory.add_role_from_structure(Gst.Structure.from_string(
        '%s, media.factory.access=(boolean)true, media.factory.construct=(boolean)true' % role)[0])


def protected_server(port, launch, method, user, password):
    server = GstRtspServer.RTSPOnvifServer()
    server.set_address('127.0.0.1')
    server.set_service(str(port))
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string('media.factory.role', 'viewer')
    if method == 'basic':
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(user, password, token)
    server.set_auth(auth)
    server.get_mount_points().add_factory('/h264', onvif_factory(launch, 'viewer'))
    return server


def make_mjpeg422(path):
    # ffmpeg writes 4:2:2 JPEG as 2x2/1x2 sampling, which RTP/JPEG cannot carry; jpegenc writes 2x1/1x1.
    pipeline = Gst.parse_launch(
        'videotestsrc num-buffers=50 pattern=smpte horizontal-speed=4 ! '
        'video/x-raw,format=Y42B,width=640,height=480,framerate=25/1 ! jpegenc quality=85 ! '
        'matroskamux ! filesink location="%s"' % path)
    pipeline.set_state(Gst.State.PLAYING)
    message = pipeline.get_bus().timed_pop_filtered(
        60 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)
    if message is None or message.type != Gst.MessageType.EOS:
        print('cannot make %s' % path, file=sys.stderr)
        sys.exit(1)


def demo_server(count, port, path):
    # Test cameras for the live wall demonstration: one looped stream file behind every mount.
    server = GstRtspServer.RTSPOnvifServer()
    server.set_address('127.0.0.1')
    server.set_service(port)
    launch = ('( multifilesrc location=%s loop=true ! h264parse config-interval=-1 name=loopparse ! '
              'rtph264pay name=pay0 pt=96 config-interval=-1 aggregate-mode=zero-latency )' % path)
    for k in range(1, count + 1):
        server.get_mount_points().add_factory('/cam%d' % k, onvif_factory(launch))
    return server


def main():
    if sys.argv[1] == '--make-mjpeg422':
        Gst.init(None)
        make_mjpeg422(sys.argv[2])
        return
    if sys.argv[1] == '--demo':
        Gst.init(None)
        server = demo_server(int(sys.argv[2]), sys.argv[3], sys.argv[4])
        if server.attach(None) == 0:
            print('cannot listen on %s' % sys.argv[3], file=sys.stderr, flush=True)
            sys.exit(1)
        print('ready', flush=True)
        GLib.MainLoop().run()
        return
    media = sys.argv[1]
    open_port, basic_port, digest_port, plain_port = sys.argv[2:6]
    user = os.environ['ZEM_RTSP_USER']
    password = os.environ['ZEM_RTSP_PASSWORD']
    Gst.init(None)
    launches = mounts(media)

    servers = []
    open_server = GstRtspServer.RTSPOnvifServer()
    open_server.set_address('127.0.0.1')
    open_server.set_service(open_port)
    for path, launch in launches.items():
        open_server.get_mount_points().add_factory(path, onvif_factory(launch))
    serve_talk_paths(open_server, media)
    servers.append(open_server)

    servers.append(protected_server(basic_port, launches['/h264'], 'basic', user, password))
    servers.append(protected_server(digest_port, launches['/h264'], 'digest', user, password))

    plain = GstRtspServer.RTSPServer()
    plain.set_address('127.0.0.1')
    plain.set_service(plain_port)
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launches['/h264'])
    plain.get_mount_points().add_factory('/h264', factory)
    servers.append(plain)

    for server in servers:
        if server.attach(None) == 0:
            print('cannot listen on %s' % server.get_service(), file=sys.stderr, flush=True)
            sys.exit(1)
    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()

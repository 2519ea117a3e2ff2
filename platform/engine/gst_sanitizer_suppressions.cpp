// Sanitizer builds of programs that run the recording engine (zvdvr, the
// engine's and the recorder's recording tests): GLib and GStreamer keep
// allocations for the life of the process and synchronise through futexes
// and atomics the sanitizers do not see. Reports whose stacks pass through
// these libraries are left out; our own code stays checked (the engine's
// writer test checks its threads without GStreamer). Read by the sanitizer
// runtimes only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}

// GLib and GStreamer synchronise through futexes and atomics that
// ThreadSanitizer does not see, so it reports races inside them that are
// none. Reports whose stacks pass through these libraries are left out; the
// engine's own threads, queues and callbacks stay checked (engine_writer_test).
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgstreamer-1.0.so\n"
           "race:libgstbase-1.0.so\n"
           "race:libgstapp-1.0.so\n"
           "race:libgstvideo-1.0.so\n"
           "race:libgstaudio-1.0.so\n"
           "race:libgstcoreelements.so\n"
           "race:libgstx264.so\n"
           "race:libx264.so\n"
           "race:libgstlibav.so\n"
           "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libgstavi.so\n"
           "race:libgstvideoparsersbad.so\n"
           "race:libgstcodecparsers-1.0.so\n"
           "race:libgstaudiotestsrc.so\n"
           "race:libgstaudioconvert.so\n"
           "race:libgstaudioresample.so\n"
           "race:libgstvideoflip.so\n"
           "race:libgstvideoscale.so\n"
           "race:libgstplayback.so\n"
           "race:libgsttypefindfunctions.so\n"
           "race:libgstvideoconvertscale.so\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgobject-2.0.so\n"
           "deadlock:libgstreamer-1.0.so\n"
           "deadlock:libgstbase-1.0.so\n"
           "mutex:libglib-2.0.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgstreamer-1.0.so\n";
}

// The GL test helpers (headless sessions, call recorder, pixel read-back)
// are shared with the back-end's own tests: compiled into this program too.
#include "../gl/GlTestSupport.cpp"

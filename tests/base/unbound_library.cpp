// A library that calls a function no library defines.  It loads only when its
// calls are bound lazily, on first use, as libcurl's are.
extern "C" int pelkorFunctionDefinedNowhere();
extern "C" int pelkorCallsNowhere() { return pelkorFunctionDefinedNowhere(); }
extern "C" int pelkorAnswer() { return 42; }

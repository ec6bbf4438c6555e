// The program's app object for the benchmarks that make the framework's
// windows on their own thread.
#include "framework/App.h"

namespace {

class CBenchApp : public CWinApp {
public:
    CBenchApp() : CWinApp(L"Zavetra") {}
};
CBenchApp theApp;

}  // namespace

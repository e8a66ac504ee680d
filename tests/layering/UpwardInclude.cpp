// A controller-level file that reaches up to the update run: must not compile.
#include "controller/ZQ_Controller.h"
#include "update/UpdateRun.h"

int UpwardIncludeCompiles() { return 0; }

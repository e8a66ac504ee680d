// A controller-level file: the folders below the controller folder are in reach.
#include "base/ResultCode.h"
#include "controller/ZQ_Controller.h"
#include "host/ZQ_Clock.h"
#include "io/ZQ_IO.h"

int DownwardIncludeCompiles() { return static_cast<int>(ResultCode::Success); }

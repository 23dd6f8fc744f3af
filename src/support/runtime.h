// Run-time services, one header for the layers above: the words of the
// command line and the environment, the one way a run fails or stops, the
// standard streams, and the board's kinds of file.
#pragma once

#include "support/failure.h"
#include "support/files.h"
#include "support/line_reader.h"
#include "support/run_context.h"
#include "support/streams.h"
#include "support/words.h"

#include "slice_buffer.h"

char sliceBuffer[kSliceBufferBytes];

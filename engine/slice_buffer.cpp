#include "engine/slice_buffer.h"

char sliceBuffer[kSliceBufferBytes];

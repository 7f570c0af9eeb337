// The decompressors the readers share, in one include: the TDecoder family and the Targa
// run-length routines.
#pragma once

#include "codecs/CUTRLE.h"
#include "codecs/Decoder.h"
#include "codecs/GIFLZW.h"
#include "codecs/PCXRLE.h"
#include "codecs/PackbitsRLE.h"
#include "codecs/RLADecoder.h"
#include "codecs/SGIRLE.h"
#include "codecs/TIFFLZW.h"
#include "codecs/TargaRuns.h"

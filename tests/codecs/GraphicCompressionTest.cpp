/*
 * Checks that Encode on seven concrete decoders leaves the output alone, while a plain TDecoder
 * throws from both Decode and Encode.
 */
#include <gtest/gtest.h>

#include "codecs/GraphicCompression.h"

using namespace kw;

// Every concrete decoder packs nothing; the base class refuses both directions clearly.
TEST(GraphicCompression, EncodeDoesNothingAndTheBaseClassRefuses) {
  uint8_t In[4] = {1, 2, 3, 4}, Out[4] = {9, 9, 9, 9};
  TTIFFLZW Lzw;
  TPackbitsRLE Packbits;
  TGIFLZW Gif;
  TPCXRLE Pcx;
  TSGIRLE Sgi;
  TCUTRLE Cut;
  TRLADecoder Rla;
  for (TDecoder* D : std::initializer_list<TDecoder*>{&Lzw, &Packbits, &Gif, &Pcx, &Sgi, &Cut, &Rla}) {
    D->Encode(In, Out, 4);
    // The 9 differs from In[0], which is 1, so a plain copy would show.
    EXPECT_EQ(Out[0], 9);
  }
  TDecoder Base;
  const uint8_t* Src = In;
  EXPECT_THROW(Base.Decode(Src, Out, 4, 4), EInvalidGraphicOperation);
  EXPECT_THROW(Base.Encode(In, Out, 4), EInvalidGraphicOperation);
}

/*
 * Builds two ICC profiles in memory with lcms2 and returns their bytes. The RGB one comes from a
 * white point, primaries and a gamma curve, the CMYK one from a lookup table that lcms2 fills by
 * calling CmykToLab at each grid node. Both end in Save, which closes the handle, so a builder
 * must not use it afterwards.
 */
#include "support/TestProfiles.h"

#include <lcms2.h>

#include <cmath>
#include <stdexcept>

namespace kwtest {

namespace {
std::vector<uint8_t> Save(cmsHPROFILE P, const char* Description) {
  cmsMLU* Text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(Text, "en", "US", Description);
  cmsWriteTag(P, cmsSigProfileDescriptionTag, Text);
  cmsMLUfree(Text);
  cmsUInt32Number Size = 0;
  std::vector<uint8_t> Bytes;
  // The call with a null buffer only reports the size; the second one fills the buffer. If the
  // first fails, Bytes stays empty and the throw follows once the handle is closed.
  if (cmsSaveProfileToMem(P, nullptr, &Size)) {
    Bytes.resize(Size);
    cmsSaveProfileToMem(P, Bytes.data(), &Size);
  }
  cmsCloseProfile(P);
  if (Bytes.empty()) throw std::runtime_error("lcms2 cannot save the test profile");
  return Bytes;
}

// CMYK (16 bit) to L*a*b* (16-bit encoding): dot gain lifts every ink's midtones, and each
// ink absorbs some of the light the others pass.
int CmykToLab(const cmsUInt16Number In[], cmsUInt16Number Out[], void*) {
  double Ink[4];
  // An input of one half becomes 1 - 0.5^1.6, about 0.67, while 0 and 1 stay where they are.
  for (int i = 0; i < 4; ++i) Ink[i] = 1 - std::pow(1 - In[i] / 65535.0, 1.6);
  const double C = Ink[0], M = Ink[1], Y = Ink[2], K = Ink[3];
  const double Paper = 1 - 0.9 * K;
  const double Linear[3] = {(1 - 0.95 * C) * (1 - 0.12 * M) * Paper, (1 - 0.9 * M) * (1 - 0.25 * C) * (1 - 0.05 * Y) * Paper,
                            (1 - 0.85 * Y) * (1 - 0.1 * C) * (1 - 0.15 * M) * Paper};
  // Linear sRGB (D65) to XYZ, adapted to D50 (the Bradford matrix of the sRGB profile).
  const cmsCIEXYZ XYZ = {0.4360 * Linear[0] + 0.3851 * Linear[1] + 0.1431 * Linear[2],
                         0.2225 * Linear[0] + 0.7169 * Linear[1] + 0.0606 * Linear[2],
                         0.0139 * Linear[0] + 0.0971 * Linear[1] + 0.7141 * Linear[2]};
  cmsCIELab Lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &Lab, &XYZ);
  cmsFloat2LabEncoded(Out, &Lab);
  return 1;
}
}  // namespace

std::vector<uint8_t> WideRgbProfile() {
  const cmsCIExyY White = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE Primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* Gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* Curves[3] = {Gamma, Gamma, Gamma};
  cmsHPROFILE P = cmsCreateRGBProfile(&White, &Primaries, Curves);
  cmsFreeToneCurve(Gamma);
  return Save(P, "Kolwerra test wide RGB");
}

std::vector<uint8_t> PrintCmykProfile() {
  cmsHPROFILE P = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(P, 2.1);
  cmsSetDeviceClass(P, cmsSigOutputClass);
  cmsSetColorSpace(P, cmsSigCmykData);
  cmsSetPCS(P, cmsSigLabData);
  cmsWriteTag(P, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ()));
  cmsPipeline* Lut = cmsPipelineAlloc(nullptr, 4, 3);
  // Nine points for each of four inks make 6561 nodes of three values.
  cmsStage* Grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(Grid, CmykToLab, nullptr, 0);
  cmsPipelineInsertStage(Lut, cmsAT_BEGIN, Grid);
  cmsWriteTag(P, cmsSigAToB0Tag, Lut);
  cmsPipelineFree(Lut);
  return Save(P, "Kolwerra test print CMYK");
}

}  // namespace kwtest

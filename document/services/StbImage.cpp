// The one translation unit that compiles stb_image, limited to the formats we let it read. TGA,
// PSD, HDR and the others stay out: TGA has no signature, so stray bytes could pass for one.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

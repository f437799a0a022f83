// stb_image's PNG reader, compiled once for the composer (Debian's libstb-dev header).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

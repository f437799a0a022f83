// stb_truetype's implementation, compiled once for the text cache (Debian's libstb-dev header).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

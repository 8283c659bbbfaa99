// Prepares one picture file for the document page, as opening it in a window does, and prints the
// size of what the page gets: the command that bench/picture-vs-vips times against libvips' tools.
// The file is read in one call, as the program reads a file it opens.
//
//   bench_picture_page FILE        (the extension is taken from FILE)
#include "document/services/pictures/Img.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_picture_page FILE\n");
    return 2;
  }
  std::string path = argv[1];
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return 2;
  std::string data;
  if (std::fseek(in, 0, SEEK_END) == 0) {
    long size = std::ftell(in);
    if (size > 0 && std::fseek(in, 0, SEEK_SET) == 0) {
      data.resize(size_t(size));
      data.resize(std::fread(data.data(), 1, data.size(), in));
    }
  }
  std::fclose(in);
  std::string ext = path.substr(path.find_last_of('.') + 1);
  auto page = vd::files::Img::forPage(data, ext);
  if (!page) return 1;
  std::printf("%zu %s\n", page->size(), page->size() == data.size() ? "kept" : "redrawn");
  return 0;
}

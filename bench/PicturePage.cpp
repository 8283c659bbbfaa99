// Prepares one picture file for the document page, as opening it in a window does, and prints the
// size of what the page gets: the command that bench/picture-vs-vips times against libvips' tools.
//
//   bench_picture_page FILE        (the extension is taken from FILE)
#include "document/services/pictures/Img.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_picture_page FILE\n");
    return 2;
  }
  std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string ext = path.substr(path.find_last_of('.') + 1);
  auto page = vd::files::Img::forPage(data, ext);
  if (!page) return 1;
  std::printf("%zu %s\n", page->size(), page->size() == data.size() ? "kept" : "redrawn");
  return 0;
}

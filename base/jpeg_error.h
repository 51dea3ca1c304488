#pragma once
// The libjpeg error manager shared by the JPEG writer and reader: a libjpeg error formats its
// message and longjmps back to the setjmp of the function driving libjpeg. That function
// holds no C++ objects with destructors, so nothing is skipped by the jump.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace zol {

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

}  // namespace zol

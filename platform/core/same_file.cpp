// Whether two paths name one and the same existing file.
#include <sys/stat.h>

#include "platform/api.h"

BOOL IsSameFile(LPCSTR first, LPCSTR second) {
  struct stat a, b;
  if (stat(first, &a) != 0 || stat(second, &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

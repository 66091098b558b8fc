// Running a program with a faked time of day through libfaketime, loaded straight
// into it. The faketime wrapper command is not used: it makes a named semaphore
// and shared-memory object per run, named after its process id, and leaves both
// behind when it is killed; a later run that gets the same process id then fails
// at once ("sem_open: File exists").
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace fake_time {

// The thread-safe libfaketime (the clock's sound runs on a thread of its own), or
// "" when it is not installed.
inline std::string Library() {
  for (const char* lib :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1"})
    if (access(lib, R_OK) == 0) return lib;
  return "";
}

// The FAKETIME value that sets the clock to `when` ("2024-03-05 07:09:20", UTC)
// now and lets it run on: the offset in seconds from the real time, as the
// wrapper computes it. "" when `when` is not of that form.
inline std::string OffsetTo(const std::string& when) {
  tm fields{};
  const char* end = strptime(when.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
  if (!end || *end) return "";
  long long offset = static_cast<long long>(timegm(&fields)) - static_cast<long long>(time(nullptr));
  return (offset < 0 ? "" : "+") + std::to_string(offset);
}

// libfaketime keeps a semaphore and a shared-memory object named after the process,
// and removes them only when the process exits normally, and not even then when the
// process became another program by exec (as hourherald does: the new image only
// attaches to them). Removes those of `pid`, which has ended and been reaped.
inline void RemoveObjectsOf(pid_t pid) {
  std::string id = std::to_string(static_cast<long>(pid));
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
}

}  // namespace fake_time

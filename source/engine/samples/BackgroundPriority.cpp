#include "BackgroundPriority.h"

#if defined(_WIN32)
 #define NOMINMAX
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#elif defined(__linux__)
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace pliven
{
void lowerCurrentThreadPriority() noexcept
{
   #if defined(_WIN32)
    SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
   #elif defined(__linux__)
    // Linux keeps a nice value per thread: 10 is where background work usually runs.
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
   #endif
}
} // namespace pliven

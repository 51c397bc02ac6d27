# zel validate: the validator and the hooks that count what a plug-in does inside its audio call. The
# hooks must be visible to the plug-in libraries zel loads, so the executable exports them.
target_sources(zel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/validate.cpp ${CMAKE_CURRENT_LIST_DIR}/validate_hooks.cpp)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(_hook malloc calloc realloc free memalign aligned_alloc posix_memalign
          pthread_mutex_lock pthread_mutex_trylock pthread_mutex_timedlock pthread_rwlock_rdlock
          pthread_rwlock_wrlock pthread_spin_lock pthread_cond_wait pthread_cond_timedwait sem_wait
          nanosleep clock_nanosleep usleep sleep sched_yield)
    target_link_options(zel PRIVATE "LINKER:--export-dynamic-symbol=${_hook}")
  endforeach()
endif()

# lld where it is installed: it links the large sanitizer test programs in a fraction of the time
# the default linker takes, and the test build links some seventy of them.
include(CheckLinkerFlag)
option(QUAYSET_LLD "Link with lld when it is installed" ON)
if(QUAYSET_LLD)
  check_linker_flag(CXX "-fuse-ld=lld" QUAYSET_HAVE_LLD)
  if(QUAYSET_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

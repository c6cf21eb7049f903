# lld where it is installed: it links the large sanitizer test programs in a fraction of the time
# the default linker takes, and the test build links some seventy of them.
include(CheckLinkerFlag)
option(QUAYSET_LLD "Link with lld when it is installed" ON)
if(QUAYSET_LLD)
  check_linker_flag(CXX "-fuse-ld=lld" QUAYSET_HAVE_LLD)
  if(QUAYSET_HAVE_LLD)
    # The functions a received message passes through are marked hot; kept together in their own
    # section, a wake-up on a busy line touches a few pages of code instead of one per function.
    # (The default linker groups them without being asked.)
    add_link_options(-fuse-ld=lld LINKER:-z,keep-text-section-prefix)
  endif()
endif()

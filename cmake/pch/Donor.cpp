// The one source of each precompiled-header donor target (cmake/Precompiled.cmake): the target
// exists to build its header, which the other targets of its kind reuse.

# What keeps the executables small without making them slower.
#
# Every function and object gets a section of its own, so the linker can drop whatever
# nothing calls: most of the weight of a static mingw build is library code that only
# some other function of the same object file needed. The release presets add link-time
# optimisation (CMAKE_INTERPROCEDURAL_OPTIMIZATION) on top.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)

# GCC 12 for mingw-w64 stops with an internal compiler error (binds_to_current_def_p)
# when it splits the link-time optimisation into partitions; one partition builds, and
# for a program this size it costs nothing.
if(WIN32 AND CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  add_link_options(-flto-partition=one)
endif()

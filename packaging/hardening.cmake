# The distribution's hardening flags (dpkg-buildflags: stack protector, fortified functions,
# read-only relocations, format checks), for every program and library of the build, so the
# package's program carries them. Included before the subfolders; a build without
# dpkg-buildflags (not Debian) keeps its own flags.
option(COLVETRA_HARDENING "Add the flags dpkg-buildflags gives" ON)
find_program(COLVETRA_DPKG_BUILDFLAGS dpkg-buildflags)
if(COLVETRA_HARDENING AND COLVETRA_DPKG_BUILDFLAGS)
    # Optimisation and debug information stay the build type's; the prefix map would only
    # rename the source folder in the debug information.
    function(colvetra_buildflags out name)
        # Immediate binding too (-z now), so the whole relocation table can be read-only.
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
                                ${COLVETRA_DPKG_BUILDFLAGS} --get ${name}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^(-O[0-9s]?|-g|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
        set(${out} ${flags} PARENT_SCOPE)
    endfunction()
    colvetra_buildflags(cppflags CPPFLAGS)
    colvetra_buildflags(cxxflags CXXFLAGS)
    colvetra_buildflags(ldflags LDFLAGS)
    # _FORTIFY_SOURCE needs optimisation: a Debug build leaves it out instead of warning.
    add_compile_options(
        "$<$<NOT:$<CONFIG:Debug>>:${cppflags}>"
        ${cxxflags})
    add_link_options(${ldflags})
    message(STATUS "Hardening flags from dpkg-buildflags: ${cppflags} ${cxxflags} ${ldflags}")
endif()

# Qt for Windows, cross-compiled, runs the host's moc, rcc and uic (the Qt in QT_HOST_PATH).
# What they write builds only against the headers of their own release, and Qt's own search
# takes any newer host Qt, so a mismatch would show as errors in generated files: it is
# caught here, before Qt is looked for, with what to install.
function(colvetra_check_host_qt)
    # The SDK the toolchain file belongs to (qt.toolchain.cmake sets this).
    set(cmake_dir "${QT_TOOLCHAIN_RELOCATABLE_CMAKE_DIR}")
    if(NOT cmake_dir)
        message(FATAL_ERROR "Configure the Windows build with the toolchain file of Qt for "
                            "Windows: scripts/configure.sh windows does.")
    endif()
    get_filename_component(sdk "${cmake_dir}/../.." ABSOLUTE)
    file(STRINGS "${cmake_dir}/Qt6/Qt6ConfigVersionImpl.cmake" line
         REGEX "^set\\(PACKAGE_VERSION \"[0-9.]+\"\\)$")
    string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" sdk_version "${line}")
    if(NOT sdk_version)
        message(FATAL_ERROR "${sdk} holds no Qt 6 version (${cmake_dir}/Qt6).")
    endif()

    set(host "${QT_HOST_PATH}")
    if(NOT host)
        set(host "$ENV{QT_HOST_PATH}")
    endif()
    set(install "install Debian's qt6-base-dev-tools ${sdk_version} (make deps-windows does)")
    # Where the host's Qt keeps its tools, as it describes itself.
    find_package(Qt6HostInfo CONFIG QUIET PATHS "${QT_HOST_PATH_CMAKE_DIR}" "${host}"
                 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT host OR NOT Qt6HostInfo_FOUND)
        message(FATAL_ERROR
                "Qt for Windows ${sdk_version} (${sdk}) builds with the host's moc, rcc and "
                "uic, and there is no host Qt in QT_HOST_PATH (\"${host}\", CMake packages in "
                "\"${QT_HOST_PATH_CMAKE_DIR}\"): ${install}.")
    endif()
    foreach(tool moc rcc uic)
        set(program "${host}/${QT6_HOST_INFO_LIBEXECDIR}/${tool}")
        set(version "")
        if(EXISTS "${program}")
            execute_process(COMMAND "${program}" -v OUTPUT_VARIABLE version ERROR_QUIET
                            OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(REGEX REPLACE "^${tool} " "" version "${version}")
        endif()
        if(NOT version)
            message(FATAL_ERROR "The host's ${tool} (${program}) is missing or does not run: "
                                "${install}.")
        endif()
        if(NOT version VERSION_EQUAL sdk_version)
            message(FATAL_ERROR
                    "Qt for Windows in ${sdk} is Qt ${sdk_version}, but the host's ${tool} "
                    "(${program}) is Qt ${version}, and what it writes builds only against its "
                    "own release. Install the host tools of Qt ${sdk_version} (Debian's "
                    "qt6-base-dev-tools ${sdk_version}), or build Qt for Windows ${version} "
                    "with scripts/build-qt-mingw-sdk.sh (its Qt version set to ${version}) and "
                    "name it with QT_MINGW_SDK=...")
        endif()
    endforeach()
    message(STATUS "Qt for Windows ${sdk_version} (${sdk}), with the host's moc, rcc and uic "
                   "of the same release")
endfunction()
colvetra_check_host_qt()

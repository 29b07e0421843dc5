# What a target may include shows in the build: every library publishes the
# headers at the top of its folder, and a target sees only the headers of
# what it links, written from the source root ("platform/win32/win32.h").
#
# dravenlok_headers(<target> <folder> [PRIVATE] [HEADERS <names>...])
#   Links each <folder>/*.h (or only the HEADERS named, when a folder holds
#   more than one library) into include/<target>/<folder>/ in the build tree
#   and makes that tree an include directory of <target>: PUBLIC (for its
#   users too) by default, PRIVATE for executables and tests, which publish
#   their own folder's helpers to themselves only. A folder's internal/
#   headers are linked into a second tree that only the target itself sees,
#   and white-box tests that ask for it (dravenlok_internal_headers).
function(dravenlok_headers target folder)
    cmake_parse_arguments(ARG "PRIVATE" "" "HEADERS" ${ARGN})
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    set(public_root ${PROJECT_BINARY_DIR}/include/${target})
    # Re-made on each configure, so a renamed or removed header is gone; a
    # target may publish several folders to itself.
    file(REMOVE_RECURSE ${public_root}/${folder})
    file(MAKE_DIRECTORY ${public_root}/${folder})
    if(ARG_HEADERS)
        set(headers ${ARG_HEADERS})
    else()
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    endif()
    foreach(header IN LISTS headers)
        file(CREATE_LINK ${source}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
    endforeach()
    if(ARG_PRIVATE)
        target_include_directories(${target} PRIVATE ${public_root})
    else()
        target_include_directories(${target} PUBLIC ${public_root})
    endif()

    if(IS_DIRECTORY ${source}/internal)
        set(internal_root ${PROJECT_BINARY_DIR}/include-internal/${target})
        file(REMOVE_RECURSE ${internal_root}/${folder})
        file(MAKE_DIRECTORY ${internal_root}/${folder})
        file(CREATE_LINK ${source}/internal ${internal_root}/${folder}/internal SYMBOLIC)
        target_include_directories(${target} PRIVATE ${internal_root})
        set_property(TARGET ${target} PROPERTY DRAVENLOK_INTERNAL_HEADERS ${internal_root})
    endif()
endfunction()

# dravenlok_internal_headers(<target> <library>...)
#   Lets <target> (a white-box test or benchmark) include the internal/
#   headers of each <library> it links.
function(dravenlok_internal_headers target)
    foreach(library IN LISTS ARGN)
        target_include_directories(${target} PRIVATE
            $<TARGET_PROPERTY:${library},DRAVENLOK_INTERNAL_HEADERS>)
    endforeach()
endfunction()

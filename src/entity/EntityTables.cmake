# zem_entity_tables(<target> REGISTER <function> [FOLDER <dir>] TABLES <description files...>)
#
# Generates, into the build tree, the column layer of every described table (<Stem>Base.h/.cpp from
# <Stem>.table), the registration function <function>() that files the call's table classes with the
# entity factory, and the call's CREATE statements (<target>.mariadb.sql, <target>.sqlite.sql), and adds the
# generated sources to <target>. Each description lies under src/, beside its hand-written entity class
# (<Stem>.h); its generated layer is included as "<its folder>/<Stem>Base.h". The registration function and
# the scripts go to the generated folder of FOLDER (a folder under src/), which is needed when the
# descriptions lie in several folders; without it, they go to the descriptions' one folder.
# The description format is documented at the top of generator/entitygen.py.

set(ZEM_ENTITYGEN ${CMAKE_CURRENT_LIST_DIR}/generator/entitygen.py CACHE INTERNAL "the table entity generator")

function(zem_entity_tables target)
    cmake_parse_arguments(A "" "REGISTER;FOLDER" "TABLES" ${ARGN})
    if(NOT A_REGISTER OR NOT A_TABLES)
        message(FATAL_ERROR "zem_entity_tables(${target}): give REGISTER <function> and TABLES <files...>")
    endif()
    set(folders "")
    set(descriptions "")
    set(sources "")
    foreach(description IN LISTS A_TABLES)
        get_filename_component(abs ${description} ABSOLUTE)
        get_filename_component(dir ${abs} DIRECTORY)
        file(RELATIVE_PATH include_dir ${ZEM_SOURCE_ROOT}/src ${dir})
        if(include_dir MATCHES "^\\.\\." OR include_dir STREQUAL "")
            message(FATAL_ERROR "zem_entity_tables(${target}): ${description} must lie in a folder under src/")
        endif()
        list(APPEND folders ${dir})
        list(APPEND descriptions ${abs})

        get_filename_component(stem ${abs} NAME_WE)
        set(out_dir ${CMAKE_BINARY_DIR}/generated/${include_dir})
        set(outputs ${out_dir}/${stem}Base.h ${out_dir}/${stem}Base.cpp)
        add_custom_command(
            OUTPUT ${outputs}
            COMMAND ${ZEM_PYTHON3} ${ZEM_ENTITYGEN} table --out-dir ${out_dir} --include-dir ${include_dir} ${abs}
            DEPENDS ${abs} ${ZEM_ENTITYGEN}
            COMMENT "Generating the column layer ${stem}Base"
            VERBATIM)
        list(APPEND sources ${outputs})
    endforeach()
    list(REMOVE_DUPLICATES folders)

    if(A_FOLDER)
        get_filename_component(registry_folder ${A_FOLDER} ABSOLUTE)
    else()
        list(LENGTH folders count)
        if(NOT count EQUAL 1)
            message(FATAL_ERROR "zem_entity_tables(${target}): descriptions in several folders need FOLDER <dir>")
        endif()
        set(registry_folder ${folders})
    endif()
    file(RELATIVE_PATH registry_include ${ZEM_SOURCE_ROOT}/src ${registry_folder})
    if(registry_include MATCHES "^\\.\\." OR registry_include STREQUAL "")
        message(FATAL_ERROR "zem_entity_tables(${target}): FOLDER must be a folder under src/")
    endif()
    set(out_dir ${CMAKE_BINARY_DIR}/generated/${registry_include})
    set(outputs ${out_dir}/${A_REGISTER}.h ${out_dir}/${A_REGISTER}.cpp
                ${out_dir}/${target}.mariadb.sql ${out_dir}/${target}.sqlite.sql)
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${ZEM_PYTHON3} ${ZEM_ENTITYGEN} registry --out-dir ${out_dir} --include-dir ${registry_include}
                --function ${A_REGISTER} --sql-name ${target} --source-root ${ZEM_SOURCE_ROOT}/src ${descriptions}
        DEPENDS ${descriptions} ${ZEM_ENTITYGEN}
        COMMENT "Generating ${A_REGISTER} and the CREATE statements of ${target}"
        VERBATIM)
    list(APPEND sources ${outputs})
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

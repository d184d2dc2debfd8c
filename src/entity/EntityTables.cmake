# zem_entity_tables(<target> REGISTER <function> TABLES <description files...>)
#
# Generates, into the build tree, the column layer of every described table (<Stem>Base.h/.cpp from
# <Stem>.table), the registration function <function>() that files the folder's table classes with the
# entity factory, and the folder's CREATE statements (<target>.mariadb.sql, <target>.sqlite.sql), and
# adds the generated sources to <target>. The descriptions of one call lie in one folder under src/, beside
# the hand-written entity classes (<Stem>.h); generated headers are included as "<folder>/<Stem>Base.h".
# The description format is documented at the top of generator/entitygen.py.

find_program(ZEM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZEM_PYTHON3)
    find_program(ZEM_PYTHON3 NAMES python3 REQUIRED)
endif()
set(ZEM_ENTITYGEN ${CMAKE_CURRENT_LIST_DIR}/generator/entitygen.py CACHE INTERNAL "the table entity generator")

function(zem_entity_tables target)
    cmake_parse_arguments(A "" "REGISTER" "TABLES" ${ARGN})
    if(NOT A_REGISTER OR NOT A_TABLES)
        message(FATAL_ERROR "zem_entity_tables(${target}): give REGISTER <function> and TABLES <files...>")
    endif()
    set(folder "")
    set(descriptions "")
    set(sources "")
    foreach(description IN LISTS A_TABLES)
        get_filename_component(abs ${description} ABSOLUTE)
        get_filename_component(dir ${abs} DIRECTORY)
        if(folder AND NOT dir STREQUAL folder)
            message(FATAL_ERROR "zem_entity_tables(${target}): the descriptions must lie in one folder")
        endif()
        set(folder ${dir})
        list(APPEND descriptions ${abs})
    endforeach()
    file(RELATIVE_PATH include_dir ${ZEM_SOURCE_ROOT}/src ${folder})
    if(include_dir MATCHES "^\\.\\.")
        message(FATAL_ERROR "zem_entity_tables(${target}): the descriptions must lie under src/")
    endif()
    set(out_dir ${CMAKE_BINARY_DIR}/generated/${include_dir})

    foreach(abs IN LISTS descriptions)
        get_filename_component(stem ${abs} NAME_WE)
        set(outputs ${out_dir}/${stem}Base.h ${out_dir}/${stem}Base.cpp)
        add_custom_command(
            OUTPUT ${outputs}
            COMMAND ${ZEM_PYTHON3} ${ZEM_ENTITYGEN} table --out-dir ${out_dir} --include-dir ${include_dir} ${abs}
            DEPENDS ${abs} ${ZEM_ENTITYGEN}
            COMMENT "Generating the column layer ${stem}Base"
            VERBATIM)
        list(APPEND sources ${outputs})
    endforeach()

    set(outputs ${out_dir}/${A_REGISTER}.h ${out_dir}/${A_REGISTER}.cpp
                ${out_dir}/${target}.mariadb.sql ${out_dir}/${target}.sqlite.sql)
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${ZEM_PYTHON3} ${ZEM_ENTITYGEN} registry --out-dir ${out_dir} --include-dir ${include_dir}
                --function ${A_REGISTER} --sql-name ${target} --source-dir ${folder} ${descriptions}
        DEPENDS ${descriptions} ${ZEM_ENTITYGEN}
        COMMENT "Generating ${A_REGISTER} and the CREATE statements of ${target}"
        VERBATIM)
    list(APPEND sources ${outputs})
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

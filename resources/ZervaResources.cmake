# Compiling resource sources into a module's resource table.
#
# zerva_compile_resources(OUTPUT manifest mode) runs the resource compiler on
# the manifest (mode "export" for a shared module, "program" for the program)
# and sets OUTPUT to the generated C++ file. Every file beside the manifest
# (and below it) counts as a source of the table.
function(zerva_compile_resources output_var manifest mode)
    get_filename_component(manifest_path ${manifest} ABSOLUTE)
    get_filename_component(manifest_dir ${manifest_path} DIRECTORY)
    get_filename_component(manifest_name ${manifest_path} NAME_WE)
    file(GLOB_RECURSE resource_sources CONFIGURE_DEPENDS ${manifest_dir}/*)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${manifest_name}_resources.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND zerva_rc ${manifest_path} ${output} ${mode}
        DEPENDS zerva_rc ${resource_sources}
        COMMENT "Compiling the resources of ${manifest_name}"
        VERBATIM)
    set(${output_var} ${output} PARENT_SCOPE)
endfunction()

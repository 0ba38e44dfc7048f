# Pictures drawn in ImageMagick's MVG (a 256x256 view box), rendered by the
# build: the hicolor icons of the Linux package and the window's icon pixels.
# Other parts (the notification area's icons among them) call the same
# functions with pictures of their own.
find_program(KESTRUNE_IMAGEMAGICK_CONVERT convert REQUIRED)

# Renders MVG as PNG files DIR/<size>x<size>/apps/NAME.png, one per size in
# SIZES (the hicolor theme's layout), and puts their paths into OUT_VAR.
#   kestrune_render_icon_pngs(OUT_VAR MVG file NAME name DIR dir SIZES 16 32 ...)
function(kestrune_render_icon_pngs out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MVG;NAME;DIR" "SIZES")
  set(outputs "")
  foreach(size IN LISTS arg_SIZES)
    set(png ${arg_DIR}/${size}x${size}/apps/${arg_NAME}.png)
    # No date or ImageMagick version in the file: the same picture gives the same bytes.
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_DIR}/${size}x${size}/apps
      COMMAND ${KESTRUNE_IMAGEMAGICK_CONVERT} -background none mvg:${arg_MVG} -resize ${size}x${size}
              -depth 8 -strip -define png:exclude-chunks=date,time PNG32:${png}
      DEPENDS ${arg_MVG}
      COMMENT "Rendering ${arg_NAME}.png at ${size}x${size}")
    list(APPEND outputs ${png})
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# Renders MVG at each size in SIZES as 8-bit RGBA rows and writes them into
# the C++ source OUTPUT as the table `window_icon_images()` of
# main/native/window_icon_pixels.hpp.
#   kestrune_render_window_icon(MVG file OUTPUT file.cpp SIZES 16 32 ...)
function(kestrune_render_window_icon)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "MVG;OUTPUT" "SIZES")
  get_filename_component(dir ${arg_OUTPUT} DIRECTORY)
  set(raws "")
  foreach(size IN LISTS arg_SIZES)
    set(raw ${dir}/window-icon-${size}.rgba)
    add_custom_command(OUTPUT ${raw}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${KESTRUNE_IMAGEMAGICK_CONVERT} -background none mvg:${arg_MVG} -resize ${size}x${size}
              -depth 8 RGBA:${raw}
      DEPENDS ${arg_MVG}
      COMMENT "Rendering the window icon at ${size}x${size}")
    list(APPEND raws ${raw})
  endforeach()
  string(REPLACE ";" "," sizes "${arg_SIZES}")
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${arg_OUTPUT} -DDIR=${dir} -DSIZES=${sizes}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_window_icon.cmake
    DEPENDS ${raws} ${PROJECT_SOURCE_DIR}/cmake/embed_window_icon.cmake
    COMMENT "Writing the window icon's pixels" VERBATIM)
endfunction()

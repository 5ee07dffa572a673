# Each target sees only the folders it may include: a view folder in the build tree holds a link to
# each of them and is the target's only project include path. So an include that points up the
# layers (core -> Qt or a feature, platform -> app) fails to compile instead of slipping through.
# The tree's top is this file's folder's parent, so a build of part of the tree (the fuzzer's) can
# use it too.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH SERIVOX_TOP)
function(serivox_include_view target)
  set(view "${PROJECT_BINARY_DIR}/include-views/${target}")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK "${SERIVOX_TOP}/${folder}" "${view}/${folder}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE "${view}")
endfunction()

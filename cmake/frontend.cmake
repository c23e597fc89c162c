# Builds the web front end into this build folder's own web-dist/ (with the
# build-time settings as Vite variables) and compiles its files,
# brotli-compressed, into the executable. Each build folder has its own copy,
# so a build never embeds the front end of another build kind.
option(ZORVI_BUILD_WEB "build the web front end with npm as part of the build" ON)
set(ZORVI_DIST_DIR "${CMAKE_BINARY_DIR}/web-dist" CACHE PATH "built interface folder")
# A build folder configured before kept the shared web/dist in its cache:
# move it to its own folder too.
if(ZORVI_BUILD_WEB AND ZORVI_DIST_DIR STREQUAL "${CMAKE_SOURCE_DIR}/web/dist")
  message(STATUS "front end: building into ${CMAKE_BINARY_DIR}/web-dist instead of the shared web/dist")
  set(ZORVI_DIST_DIR "${CMAKE_BINARY_DIR}/web-dist" CACHE PATH "built interface folder" FORCE)
endif()

add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM)

set(ZORVI_ASSETS_CPP "${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp")

if(ZORVI_BUILD_WEB)
  file(GLOB_RECURSE ZORVI_WEB_SOURCES CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/web/src/*" "${CMAKE_SOURCE_DIR}/web/public/*")
  list(APPEND ZORVI_WEB_SOURCES "${CMAKE_SOURCE_DIR}/web/index.html" "${CMAKE_SOURCE_DIR}/web/vite.config.ts"
       "${CMAKE_SOURCE_DIR}/web/package.json" "${CMAKE_SOURCE_DIR}/web/tsconfig.json")
  set(ZORVI_WEB_STAMP "${CMAKE_BINARY_DIR}/generated/web.stamp")
  add_custom_command(
    OUTPUT "${ZORVI_WEB_STAMP}"
    COMMAND ${CMAKE_COMMAND} -E env
            "VITE_BACKEND_URL=${ZORVI_BACKEND_URL}"
            "VITE_BACKEND_ANON_KEY=${ZORVI_BACKEND_ANON_KEY}"
            "VITE_PRODUCT_API_URL=${ZORVI_PRODUCT_API_URL}"
            "VITE_AUTH_CALLBACK_URL=${ZORVI_AUTH_CALLBACK_URL}"
            "VITE_GUIDES_URL=${ZORVI_GUIDES_URL}"
            "VITE_ANALYTICS_KEY=${ZORVI_ANALYTICS_KEY}"
            "VITE_ANALYTICS_HOST=${ZORVI_ANALYTICS_HOST}"
            "VITE_BUILD_KIND=${ZORVI_BUILD_KIND}"
            "ZORVI_DIST_DIR=${ZORVI_DIST_DIR}"
            npm run build --silent
    COMMAND ${CMAKE_COMMAND} -E touch "${ZORVI_WEB_STAMP}"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/web"
    DEPENDS ${ZORVI_WEB_SOURCES}
    COMMENT "Building the web front end"
    VERBATIM)
  set(ZORVI_WEB_DEP "${ZORVI_WEB_STAMP}")
else()
  set(ZORVI_WEB_DEP "${ZORVI_DIST_DIR}/index.html")
endif()

add_custom_command(
  OUTPUT "${ZORVI_ASSETS_CPP}"
  COMMAND embed_assets "${ZORVI_DIST_DIR}" "${ZORVI_ASSETS_CPP}" "${CMAKE_SOURCE_DIR}/icons/icon.png"
  DEPENDS embed_assets ${ZORVI_WEB_DEP} "${CMAKE_SOURCE_DIR}/icons/icon.png"
  COMMENT "Embedding the interface files"
  VERBATIM)
add_custom_target(zorvi_assets DEPENDS "${ZORVI_ASSETS_CPP}")

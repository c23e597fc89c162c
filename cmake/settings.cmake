# Build-time settings. Every value here can be overridden with -D on the cmake
# command line; the defaults point at the local stand-in services that
# scripts/run.sh starts, so a plain build runs on one machine.
#
#   ZORVI_BUILD_KIND        release | local | test
#                           release: https only. local: plain http to 127.0.0.1 is
#                           allowed too. test: local, and WebDriver automation is
#                           accepted when the program is started with --automation.
#   ZORVI_VERSION           the program's version (the updater compares it)
#   ZORVI_IDENTIFIER        reverse-domain identifier; names the per-user folders
#   ZORVI_PRODUCT_API_URL   origin of the product web API and the suggestion service
#   ZORVI_BACKEND_URL       origin of the hosted back end (auth, storage)
#   ZORVI_BACKEND_ANON_KEY  the back end's public anonymous client key
#   ZORVI_AUTH_CALLBACK_URL the web site's sign-in callback page
#   ZORVI_GUIDES_URL        the web site's guides page
#   ZORVI_ANALYTICS_KEY     analytics project key ("" turns analytics off)
#   ZORVI_ANALYTICS_HOST    analytics ingestion address
#   ZORVI_UPDATE_ENDPOINT   the release manifest's address
#   ZORVI_UPDATE_PUBKEY     base64 of the minisign public-key file that signs releases
#   ZORVI_UPDATE_PUBKEY_FILE  alternatively a minisign .pub file to read it from
#   ZORVI_DEV_SERVER        ON: a development build that loads the interface from the front end's
#                           development server (npm run dev, http://localhost:1420) instead of the
#                           embedded files; never for release builds

set(ZORVI_BUILD_KIND "local" CACHE STRING "release, local or test")
set_property(CACHE ZORVI_BUILD_KIND PROPERTY STRINGS release local test)
set(ZORVI_VERSION "0.7.1" CACHE STRING "program version")
set(ZORVI_IDENTIFIER "io.zorvi.app" CACHE STRING "application identifier")

# Local stand-ins (standins/, started by scripts/run.sh): the auth stand-in
# (standins/auth-server.mjs) answers the hosted back end's sign-in API on the
# back-end port and the product API's token validation on the product-API
# port, and passes the release host's and the suggestion service's paths on.
set(ZORVI_STANDIN_BACKEND_PORT "8788" CACHE STRING "port of the local back-end stand-in (auth, releases)")
set(ZORVI_STANDIN_PRODUCT_API_PORT "8787" CACHE STRING "port of the local product-API stand-in")

set(ZORVI_PRODUCT_API_URL "http://127.0.0.1:${ZORVI_STANDIN_PRODUCT_API_PORT}" CACHE STRING
    "product API / suggestion service origin")
set(ZORVI_BACKEND_URL "http://127.0.0.1:${ZORVI_STANDIN_BACKEND_PORT}" CACHE STRING "hosted back-end origin")
# The stand-in's key (its $AUTH_ANON_KEY default); a public client key, not a secret.
set(ZORVI_BACKEND_ANON_KEY "local-anon-key" CACHE STRING "back-end public anonymous key")
set(ZORVI_AUTH_CALLBACK_URL "http://127.0.0.1:${ZORVI_STANDIN_BACKEND_PORT}/auth/callback" CACHE STRING "sign-in callback page")
set(ZORVI_GUIDES_URL "http://127.0.0.1:${ZORVI_STANDIN_BACKEND_PORT}/guides" CACHE STRING "guides page")
set(ZORVI_ANALYTICS_KEY "" CACHE STRING "analytics project key")
set(ZORVI_ANALYTICS_HOST "http://127.0.0.1:${ZORVI_STANDIN_BACKEND_PORT}/analytics" CACHE STRING "analytics host")
set(ZORVI_UPDATE_ENDPOINT "${ZORVI_BACKEND_URL}/storage/v1/object/public/releases//latest.json"
    CACHE STRING "release manifest address")
set(ZORVI_UPDATE_PUBKEY_FILE "${CMAKE_SOURCE_DIR}/cmake/release-key.pub" CACHE FILEPATH "minisign public key file")
set(ZORVI_UPDATE_PUBKEY "" CACHE STRING "base64 of the minisign public-key file (overrides the file)")

if(ZORVI_UPDATE_PUBKEY STREQUAL "")
  file(READ "${ZORVI_UPDATE_PUBKEY_FILE}" _zorvi_pub)
  string(REGEX REPLACE "\n$" "" _zorvi_pub "${_zorvi_pub}")
  # base64 of the whole file text (comment line and key line, with their line ends)
  execute_process(COMMAND base64 -w0 "${ZORVI_UPDATE_PUBKEY_FILE}" OUTPUT_VARIABLE _zorvi_pub_b64
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ZORVI_UPDATE_PUBKEY_EFFECTIVE "${_zorvi_pub_b64}")
else()
  set(ZORVI_UPDATE_PUBKEY_EFFECTIVE "${ZORVI_UPDATE_PUBKEY}")
endif()

option(ZORVI_DEV_SERVER "load the interface from the development server on port 1420" OFF)
if(ZORVI_DEV_SERVER)
  if(ZORVI_BUILD_KIND STREQUAL "release")
    message(FATAL_ERROR "a release build never loads the development server")
  endif()
  set(ZORVI_DEV_URL_EFFECTIVE "http://localhost:1420")
else()
  set(ZORVI_DEV_URL_EFFECTIVE "")
endif()

if(NOT ZORVI_BUILD_KIND MATCHES "^(release|local|test)$")
  message(FATAL_ERROR "ZORVI_BUILD_KIND must be release, local or test")
endif()

# A release program talks https only: a plain-http address would build a
# program that stops at start or whose requests all fail. Refuse it here,
# naming every setting to change.
if(ZORVI_BUILD_KIND STREQUAL "release")
  set(_zorvi_not_https "")
  foreach(_setting ZORVI_PRODUCT_API_URL ZORVI_BACKEND_URL ZORVI_AUTH_CALLBACK_URL ZORVI_GUIDES_URL
                   ZORVI_ANALYTICS_HOST ZORVI_UPDATE_ENDPOINT)
    string(TOLOWER "${${_setting}}" _value)
    if(NOT _value MATCHES "^https://[^/]")
      string(APPEND _zorvi_not_https "\n  ${_setting} = \"${${_setting}}\"")
    endif()
  endforeach()
  if(NOT _zorvi_not_https STREQUAL "")
    message(FATAL_ERROR "a release build needs https addresses; these settings must use https://:${_zorvi_not_https}")
  endif()
endif()

# Sourced by the web scripts: what Debian's Emscripten needs on these machines.
#
# Its tools are node programs that load Debian's node modules, which a node
# of another origin does not look for; and emcc must run on the system's
# python, whatever python3 comes first on PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export EMSDK_PYTHON=/usr/bin/python3
# Emscripten 3.1.6's generated code fetches its .wasm through fetch() when it
# finds one; node 18 and later have it built in, and it cannot read files.
web_node=(node --no-experimental-fetch)

web_configure() {  # web_configure ROOT BUILD-DIR
  emcmake cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=node;--no-experimental-fetch" >/dev/null
}

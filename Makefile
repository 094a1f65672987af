# The two commands of the README: `make run` builds and runs the show, `make test` builds and
# runs every test. Both install the Debian packages they miss first (as root), or print the
# apt-get line to run.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

PACKAGES := cmake ninja-build g++ pkg-config make \
	libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri \
	libvorbis-dev libkissfft-dev libpng-dev libcli11-dev nlohmann-json3-dev \
	libjpeg62-turbo-dev libfreetype-dev fonts-dejavu-core \
	libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool imagemagick libx11-dev \
	libturbojpeg0-dev lib3ds-dev ffmpeg parallel clang-14 libclang-rt-14-dev

# The Windows package is cross-built here and tested under Wine (make windows, make test-windows).
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev wine64
# The Debian package is made by CPack, whose dependency list comes from dpkg-shlibdeps.
DEB_PACKAGES := dpkg-dev file

# The page is built with emscripten (make web) and tested in headless chromium (make test-web).
WEB_BUILD_DIR ?= build-web
WEB_PACKAGES := emscripten dpkg-dev chromium python3-websocket

.PHONY: all deps deps-deb deps-windows deps-web configure build run test test-unit test-gl test-sanitize bench clean \
	windows test-windows deb test-deb web test-web

all: build

# Installs the Debian packages of $(1) that are missing.
define install-missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages. Run:"; echo "  sudo apt-get install" $$missing; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

deps-deb: deps
	$(call install-missing,$(DEB_PACKAGES))

deps-windows: deps
	$(call install-missing,$(WINDOWS_PACKAGES))

deps-web: deps
	$(call install-missing,$(WEB_PACKAGES))

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Without a display the show is rendered in capture mode under Xvfb instead.
run: build
	@if [ -n "$$DISPLAY" ]; then \
	  $(BUILD_DIR)/zenthar $(ARGS); \
	else \
	  echo "No display: capturing the show to $(BUILD_DIR)/zenthar.mp4 under Xvfb"; \
	  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" $(BUILD_DIR)/zenthar --video=$(BUILD_DIR)/zenthar.mp4 --fps=30 --force $(ARGS) \
	    && echo "The show is in $(BUILD_DIR)/zenthar.mp4"; \
	fi

# The gl tests run on the window's default context (label gl) and most of them once more on
# OpenGL ES 3.0 (label es), in one ctest run so that the two share its slots.
test: build
	cd $(BUILD_DIR) && SDL_AUDIODRIVER=dummy ctest -L unit --output-on-failure -j $(JOBS)
	@if [ -n "$$DISPLAY" ]; then \
	  cd $(BUILD_DIR) && SDL_AUDIODRIVER=dummy ctest -L '^(gl|es)$$' --output-on-failure -j 4; \
	else \
	  cd $(BUILD_DIR) && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" ctest -L '^(gl|es)$$' --output-on-failure -j 4; \
	fi

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DZENTHAR_SANITIZE=ON -DZENTHAR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && SDL_AUDIODRIVER=dummy ctest -L unit --output-on-failure -j $(JOBS)
	@if [ -n "$$DISPLAY" ]; then \
	  tools/checks/sanitized_show.sh $(SANITIZE_DIR); \
	else \
	  xvfb-run -a -s "-screen 0 1024x768x24" tools/checks/sanitized_show.sh $(SANITIZE_DIR); \
	fi

# The Windows package: libraries cross-built from Debian's sources into a cache outside the clone,
# the data folders from this machine's asset generators.
windows: deps-windows configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target zenthar_assets zenthar_shaders
	tools/windows/build-windows.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(JOBS)

# The Windows programs under Wine, on a display of their own, against this build's output.
test-windows: windows build
	SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" \
	  tools/windows/test-windows.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR)

# The Debian package zenthar_VERSION_amd64.deb in the build folder.
deb: deps-deb build
	cd $(BUILD_DIR) && cpack -G DEB

# Installs the package into this machine (as root), draws a frame with it and removes it again.
test-deb: deb
	@if [ -n "$$DISPLAY" ]; then \
	  tools/debian/test-package.sh $(BUILD_DIR); \
	else \
	  xvfb-run -a -s "-screen 0 1024x768x24" tools/debian/test-package.sh $(BUILD_DIR); \
	fi

# The page: libraries cross-built from Debian's sources into a cache outside the clone, the data
# package from this machine's asset generators.
web: deps-web configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target zenthar_assets zenthar_shaders
	tools/web/build-web.sh $(BUILD_DIR) $(WEB_BUILD_DIR) $(JOBS)

# The page served on loopback, in headless chromium, against this build's frames.
test-web: web build
	tools/web/test-web.py $(BUILD_DIR) $(WEB_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(WINDOWS_BUILD_DIR) $(WEB_BUILD_DIR)

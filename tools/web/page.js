// The page around the show: the start screen with its progress bar and Play button, the
// fullscreen button and key, the frame rate, and what the page says when the show cannot run or
// has ended. Runs before the program's own script (emscripten's --pre-js), on the page's Module.
(function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const startScreen = byId('start');
  const progress = byId('progress');
  const play = byId('play');
  const message = byId('message');
  const controls = byId('controls');
  const rate = byId('rate');
  const stage = byId('stage');
  const canvas = byId('canvas');

  // What the page is doing, for people reading the console and for the browser test:
  // loading, ready, playing, ended, failed or no-webgl2.
  const page = { state: 'loading', framesPerSecond: 0, exitStatus: null, progressSteps: [] };
  Module.page = page;
  Module.canvas = canvas;

  // The program's stderr carries its messages (every message box is written there too).
  const programMessages = [];
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => {
    programMessages.push(text);
    if (programMessages.length > 20) programMessages.shift();
    console.error(text);
  };

  function say(text) { message.textContent = text; }

  function showStartScreen() {
    controls.hidden = true;
    startScreen.hidden = false;
  }

  // The show draws with WebGL 2: without it there is nothing to start.
  if (!document.createElement('canvas').getContext('webgl2')) {
    page.state = 'no-webgl2';
    progress.hidden = true;
    play.hidden = true;
    say('This show needs WebGL 2, which this browser does not offer (or has turned off).');
    // The program is not even started.
    Module.preRun = [() => { throw 'no WebGL 2'; }];
    Module.noInitialRun = true;
    return;
  }

  // The data package's download: emscripten reports "(loaded/total)" bytes.
  Module.setStatus = (text) => {
    const bytes = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (bytes && Number(bytes[2]) > 0) {
      progress.value = Number(bytes[1]) / Number(bytes[2]);
      page.progressSteps.push(progress.value);
    }
  };
  Module.onRuntimeInitialized = () => {
    progress.value = 1;
    progress.hidden = true;
    play.disabled = false;
    page.state = 'ready';
    play.focus();
  };
  Module.onAbort = (what) => fail('The show stopped: ' + what);
  // A download that fails (the data package missing on the server, the line gone) is thrown
  // from the loader's callbacks, past the program: the page says so instead of loading forever.
  window.addEventListener('error', (event) => {
    if (page.state === 'loading') fail('The show could not be loaded: ' + event.message);
  });

  function fail(text) {
    if (page.state === 'failed') return;
    page.state = 'failed';
    stopRate();
    play.hidden = true;
    const details = programMessages.join('\n');
    say(text + (details ? '\n\n' + details : ''));
    showStartScreen();
  }

  // Called by the program when the show has ended, and here when it could not start.
  Module.showEnded = (status) => {
    page.exitStatus = status;
    if (document.fullscreenElement) document.exitFullscreen();
    if (status !== 0) {
      fail('The show stopped with exit status ' + status + '.');
      return;
    }
    page.state = 'ended';
    stopRate();
    play.hidden = true;
    say('The show is over. Reload the page to see it again.');
    showStartScreen();
  };

  // The show starts in the click itself: browsers start its sound only on a gesture.
  const showRunsInPage = -1;
  play.addEventListener('click', () => {
    if (page.state !== 'ready') return;
    page.state = 'playing';
    startScreen.hidden = true;
    controls.hidden = false;
    canvas.focus();
    let status;
    try {
      status = Module._zentharPlay();
    } catch (error) {
      console.error(error);
      fail('The show stopped: ' + error);
      return;
    }
    if (status !== showRunsInPage) {
      Module.showEnded(status);
      return;
    }
    startRate();
    // The test hook: page?seek=SECONDS brings the show there before its first frame, as
    // --frame does, and holds the frame there.
    const seek = Number(new URLSearchParams(location.search).get('seek'));
    if (seek > 0) Module._zentharSeek(seek);
  });

  // Fullscreen on the button and on F; the picture keeps 4:3 inside the screen.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  byId('fullscreen').addEventListener('click', () => { toggleFullscreen(); canvas.focus(); });
  window.addEventListener('keydown', (event) => {
    if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.metaKey && !event.altKey &&
        page.state === 'playing') {
      toggleFullscreen();
    }
  }, true);

  // Frames per second over the last second, from the frames the show has drawn.
  let rateTimer = null;
  function startRate() {
    let lastFrames = Module._zentharFramesDrawn();
    let lastTime = performance.now();
    rateTimer = setInterval(() => {
      const frames = Module._zentharFramesDrawn();
      const now = performance.now();
      page.framesPerSecond = (frames - lastFrames) * 1000 / Math.max(1, now - lastTime);
      rate.textContent = page.framesPerSecond.toFixed(1) + ' fps';
      lastFrames = frames;
      lastTime = now;
    }, 1000);
  }
  function stopRate() {
    if (rateTimer !== null) clearInterval(rateTimer);
    rateTimer = null;
  }
})();

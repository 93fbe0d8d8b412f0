window.__CORVANE_DESKTOP__ = true; window.__CORVANE_DESKTOP_AUTH_SESSION__ = true; document.documentElement.classList.add('mac-app')

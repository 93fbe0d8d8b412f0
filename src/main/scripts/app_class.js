document.documentElement.classList.add('mac-app')

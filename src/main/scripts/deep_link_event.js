window.dispatchEvent(new CustomEvent('deep-link', { detail: {} }))

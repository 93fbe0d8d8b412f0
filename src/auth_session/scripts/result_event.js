window.dispatchEvent(new CustomEvent({}, { detail: {} }));

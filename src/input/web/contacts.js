// The page's side of the contacts (html5_events.cpp): fingers and pens on
// the canvas, from the page's pointer events, which html5.h does not offer.
// The mouse keeps its own events there, exactly as before. And the page's
// hook for a press that the scene saw.

mergeInto(LibraryManager.library, {
  $pizzadropContacts: {
    canvas: null,
    phases: { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 2 },
    on: function (event) {
      if (event.pointerType === 'mouse') return;
      var phase = pizzadropContacts.phases[event.type];
      if (phase === 0) {
        // The browser makes no mouse events of this contact, and the canvas
        // keeps it when it moves off, so that its lift comes here wherever
        // it happens.
        event.preventDefault();
        try {
          pizzadropContacts.canvas.setPointerCapture(event.pointerId);
        } catch (e) {
          // lifted already: its lift is on its way
        }
      }
      _pizzadrop_contact(phase, event.pointerId, event.clientX, event.clientY);
    },
  },

  // Listens on the canvas that the selector names, or on none.
  pizzadrop_contacts_listen__deps: ['$pizzadropContacts'],
  pizzadrop_contacts_listen: function (selector) {
    var contacts = pizzadropContacts;
    var types = Object.keys(contacts.phases);
    if (contacts.canvas) {
      types.forEach(function (type) { contacts.canvas.removeEventListener(type, contacts.on); });
    }
    contacts.canvas = selector ? document.querySelector(UTF8ToString(selector)) : null;
    if (contacts.canvas) {
      types.forEach(function (type) { contacts.canvas.addEventListener(type, contacts.on); });
    }
  },

  // The scene saw a new press, which drops a pizza: the page hears of it
  // through Module.onPress, if it has one.
  pizzadrop_page_pressed: function () {
    if (Module['onPress']) Module['onPress']();
  },
});
